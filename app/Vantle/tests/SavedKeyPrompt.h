#pragma once
// What the learner reads in a key field's prompt: the whole text, at 10 px or more, inside the field.
#include "ViewHarness.h"

#include <QFont>
#include <QGuiApplication>
#include <QQuickItem>
#include <QScreen>

#include <gtest/gtest.h>

#include <cmath>

namespace savedkeyprompt {

// The prompt's size in logical pixels, as Qt turns its point size back into pixels.
inline double promptPixels(const QQuickItem *prompt)
{
    const QFont font = prompt->property("font").value<QFont>();
    return font.pointSizeF() * std::round(QGuiApplication::primaryScreen()->logicalDotsPerInchY()) / 72.0;
}

inline void expectReadWhole(QQuickItem *field, const QString &wanted)
{
    QQuickItem *prompt = vantle::views_testing::itemNamed(field, QStringLiteral("secureFieldPrompt"));
    ASSERT_NE(prompt, nullptr);
    EXPECT_TRUE(prompt->isVisible());
    EXPECT_EQ(prompt->property("text").toString(), wanted);
    EXPECT_FALSE(prompt->property("truncated").toBool()) << "cut: " << wanted.toStdString();
    EXPECT_LE(prompt->property("contentWidth").toReal(), prompt->width());
    EXPECT_LE(prompt->property("contentHeight").toReal(), field->height());
    EXPECT_GE(promptPixels(prompt), 10.0 - 1e-6);
}

} // namespace savedkeyprompt
