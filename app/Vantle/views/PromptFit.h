#pragma once

#include <QFont>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace vantle {

// The size a field's prompt is shown at so that it reads whole: the field's own size while the
// prompt fits `width` on one line; else the largest smaller size, in quarter pixels, down to
// `minimumPixels`, at which it fits; when not even that fits, the smallest size on wrapped lines.
//     PromptFit { id: fit; text: field.prompt; font: field.font; pixels: field.fontSize; width: w }
//     PlainText { font: Theme.font(fit.fittedPixels); wrapMode: fit.wraps ? Text.Wrap : Text.NoWrap }
class PromptFit : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text MEMBER m_text WRITE setText NOTIFY inputChanged)
    Q_PROPERTY(QFont font MEMBER m_font WRITE setFont NOTIFY inputChanged)
    Q_PROPERTY(qreal pixels MEMBER m_pixels WRITE setPixels NOTIFY inputChanged)
    Q_PROPERTY(qreal width MEMBER m_width WRITE setWidth NOTIFY inputChanged)
    Q_PROPERTY(qreal minimumPixels MEMBER m_minimumPixels WRITE setMinimumPixels NOTIFY inputChanged)
    Q_PROPERTY(qreal fittedPixels READ fittedPixels NOTIFY fitChanged)
    Q_PROPERTY(bool wraps READ wraps NOTIFY fitChanged)

public:
    static constexpr qreal kDefaultMinimumPixels = 10;
    static constexpr qreal kStepPixels = 0.25;

    struct Fit
    {
        qreal pixels = 0;
        bool wraps = false;
        bool operator==(const Fit &) const = default;
    };
    // `font` is the field's font, whose size is `pixels`.
    static Fit fit(const QString &text, const QFont &font, qreal pixels, qreal width, qreal minimumPixels);

    explicit PromptFit(QObject *parent = nullptr);

    void setText(const QString &text);
    void setFont(const QFont &font);
    void setPixels(qreal pixels);
    void setWidth(qreal width);
    void setMinimumPixels(qreal pixels);
    qreal fittedPixels() const { return m_fit.pixels; }
    bool wraps() const { return m_fit.wraps; }

signals:
    void inputChanged();
    void fitChanged();

private:
    template<class T> void update(T &input, const T &value);
    void refit();

    QString m_text;
    QFont m_font;
    qreal m_pixels = 0;
    qreal m_width = 0;
    qreal m_minimumPixels = kDefaultMinimumPixels;
    Fit m_fit;
};

} // namespace vantle
