#pragma once

#include <QColor>
#include <QWidget>

class QPropertyAnimation;

// Animated on/off switch: a rounded track blending from the inactive to the
// active colour and a round knob sliding from the left (off) to the right (on).
class SCSwitchWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool checked READ isChecked WRITE setChecked NOTIFY checkedChanged)
    Q_PROPERTY(double position READ position WRITE setPosition)
    Q_PROPERTY(QColor activeColor READ activeColor WRITE setActiveColor)
    Q_PROPERTY(QColor inactiveColor READ inactiveColor WRITE setInactiveColor)

public:
    explicit SCSwitchWidget(QWidget *parent = nullptr);

    bool isChecked() const { return checked; }
    void setChecked(bool on);

    double position() const { return m_position; }
    void setPosition(double position);

    QColor activeColor() const { return m_activeColor; }
    void setActiveColor(const QColor &color);
    QColor inactiveColor() const { return m_inactiveColor; }
    void setInactiveColor(const QColor &color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void checkedChanged(bool checked);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void changeState(bool on);

    bool checked = false;
    double m_position = 0.0;
    QPropertyAnimation *animation;
    QColor m_activeColor;
    QColor m_inactiveColor;
};
