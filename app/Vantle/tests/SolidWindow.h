#pragma once
// A window of the app itself in one colour, standing in for its panel, and the colour distance the
// screen tests compare pixels by.

#include <QPainter>
#include <QRasterWindow>

#include <cmath>

class SolidWindow : public QRasterWindow
{
public:
    explicit SolidWindow(QColor colour)
        : m_colour(colour)
    {
        setFlags(
            Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(QRect(QPoint(), size()), m_colour); }

private:
    QColor m_colour;
};

inline double colourDistance(QColor a, QColor b)
{
    return std::hypot(a.red() - b.red(), a.green() - b.green(), a.blue() - b.blue());
}
