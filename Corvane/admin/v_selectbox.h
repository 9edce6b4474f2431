#pragma once
// The question, progress and result boxes of the version library: a message
// painted in red over the background picture, drawn inside the parent, made
// to fit its area as every message box's (fitMessage).

#include "publictools_widget.h"

#include <QDialog>
#include <QString>

class ColorButton;

class v_SelectBox : public QDialog
{
    Q_OBJECT
public:
    // type 0: message only (progress); 1: one confirm button; 2: yes and no.
    v_SelectBox(int x, int y, QWidget* parent, int type);

    void setText(const QString& text);
    QString text() const { return m_text; }
    int type() const { return boxType; }
    ColorButton* confirmButton() const { return okButton; }
    ColorButton* noButton() const { return cancelButton; }
    // Where the message is drawn, and the message as drawn there.
    QRect textRect() const;
    FittedMessage shownMessage() const;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void place();
    void placeButtons();

    ColorButton* okButton = nullptr;
    ColorButton* cancelButton = nullptr;
    QString m_text;
    int m_x;
    int m_y;
    int boxType;
};
