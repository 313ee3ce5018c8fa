#pragma once

#include <QImage>
#include <QWidget>

// A window over the whole primary screen whose every physical pixel has its own
// colour, worked out from its position: a grab can then be checked pixel by
// pixel against where on the screen it should come from.
class PatternWindow : public QWidget
{
public:
    PatternWindow();
    // Shows it and waits until the screen shows it.
    bool showAndWait();

    // The colour of the screen's physical pixel (x, y) while the window is shown.
    static QRgb colourAt(int x, int y);
    // How many pixels of the image differ from the screen's area whose top-left is
    // at physical origin; the first few are described in report.
    static int mismatches(const QImage &image, QPoint origin, QString *report = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage pattern;
};

// An ordinary window of one colour, as another program's would be.
class SolidWindow : public QWidget
{
public:
    SolidWindow(const QRect &geometry, const QColor &colour);
    // Shows it in front with the keyboard, as the program the user is in.
    bool showActive();
    void setColour(const QColor &colour);
    QColor colour() const { return fill; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor fill;
};
