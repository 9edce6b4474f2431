#pragma once
// Bar chart of paired OK (green) and NG (red) bars over clock-hour labels,
// painted directly with QPainter.

#include <QList>
#include <QWidget>

class Histogram : public QWidget
{
    Q_OBJECT
public:
    Histogram(QWidget* parent, QList<int> x, QList<int> ok, QList<int> ng);

    void modifyDataAxisX(QList<int> x);
    void modifyDataAxisY1(QList<int> ok);
    void modifyDataAxisY2(QList<int> ng);
    void modifyDataAxisY(QList<int> ok, QList<int> ng);

    int count() const { return m_count; }
    int maximum() const { return m_max; }
    const QList<int>& xValues() const { return m_x; }
    const QList<int>& okValues() const { return m_ok; }
    const QList<int>& ngValues() const { return m_ng; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void clcMaxY();
    void paintLegend(QPainter& p, int w, float half);

    QList<int> m_x;
    QList<int> m_ok;
    QList<int> m_ng;
    int m_count = 0;
    int m_max = 0;
};
