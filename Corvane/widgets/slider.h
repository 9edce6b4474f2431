#pragma once
// Sliders of the touch panel: a folding two-decimal slider that falls back to
// its minimum, and a painted integer slider row with value box and +/-1 keys.

#include <QAbstractSlider>
#include <QWidget>

class ColorButton;
class Edit;
class QLabel;
class QPushButton;
class QSlider;
class QTimer;

class FloatSlider : public QWidget
{
    Q_OBJECT
public:
    explicit FloatSlider(QWidget* parent = nullptr);

    void setValue(float v);
    float value() const { return m_value; }
    void setToMinValue();
    using QObject::startTimer;
    void startTimer();

    // The owner sets the scale and the inner slider's range directly; the
    // shown value is always slider position / scale.
    void setScale(float scale) { m_scale = scale; }
    float scale() const { return m_scale; }
    QSlider* slider() const { return m_slider; }
    QLabel* label() const { return m_label; }
    QPushButton* foldButton() const { return m_fold; }
    QTimer* fallbackTimer() const { return m_timer; }

signals:
    void updateValue(float value);

public slots:
    void updateLabel(int position);

protected:
    void showEvent(QShowEvent* e) override;

private:
    void setFoldIcon();

    QSlider* m_slider = nullptr;
    QLabel* m_label = nullptr;
    QPushButton* m_fold = nullptr;
    QTimer* m_timer = nullptr;
    float m_value = 1.0f;
    float m_scale = 1.0f;
};

class Slider : public QAbstractSlider
{
    Q_OBJECT
public:
    Slider(int min, int max, int pageStep, int value, QWidget* parent = nullptr, const QString& name = QString());

    void Reset(int min, int max, int pageStep, int value, const QString& name);

    // Geometry of the last resize/paint (pixels).
    int trackLength() const { return m_trackLen; }
    int fillOffset() const { return m_fillOffset; }
    int fillSpan() const { return m_fillSpan; }
    QRect handleRect() const { return QRect(m_handleX, m_handleY, m_handleW, m_handleH); }
    int fillLength() const;
    QPoint dragAnchor() const { return QPoint(m_anchorX, m_anchorY); }
    ColorButton* addButton() const { return m_add; }
    ColorButton* subButton() const { return m_sub; }
    Edit* valueEdit() const { return m_edit; }

public slots:
    void Add();
    void Sub();
    void SetText(const QString& text);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void sliderChange(SliderChange change) override;

private:
    void updateGeometryValues();

    ColorButton* m_add = nullptr;
    ColorButton* m_sub = nullptr;
    Edit* m_edit = nullptr;
    int m_trackLen = 0;
    int m_fillOffset = 0;
    int m_fillSpan = 0;
    int m_handleX = 0;
    int m_handleY = 0;
    int m_handleW = 0;
    int m_handleH = 0;
    int m_anchorX = -1;
    int m_anchorY = -1;
};
