#pragma once

#include <QImage>
#include <QQuickImageProvider>

#include <atomic>

// An image provider that counts every image QML asks it for: register it under a scheme and show
// a text that names image://<scheme>/..., and no request must reach it.
class ProbeImages : public QQuickImageProvider
{
public:
    explicit ProbeImages(std::atomic<int> &requests)
        : QQuickImageProvider(QQuickImageProvider::Image)
        , m_requests(requests)
    { }
    QImage requestImage(const QString &, QSize *size, const QSize &) override
    {
        ++m_requests;
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        if (size)
            *size = image.size();
        return image;
    }

private:
    std::atomic<int> &m_requests;
};
