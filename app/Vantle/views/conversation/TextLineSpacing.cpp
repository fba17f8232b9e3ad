/*
 * Keeps one line distance on all blocks of a text document. Setting a document or a spacing runs a
 * pass over the blocks, and so does every change of the contents. The pass changes the contents
 * itself, so a flag makes the nested calls return at once.
 */
#include "views/conversation/TextLineSpacing.h"

#include <QQuickTextDocument>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace vantle {

TextLineSpacing::TextLineSpacing(QObject *parent)
    : QObject(parent)
{ }

void TextLineSpacing::setDocument(QQuickTextDocument *document)
{
    if (document == m_document)
        return;
    if (m_text)
        disconnect(m_text, nullptr, this, nullptr);
    m_document = document;
    // The text document is held apart from its wrapper, so the next switch can disconnect it.
    m_text = document ? document->textDocument() : nullptr;
    if (m_text)
        connect(m_text, &QTextDocument::contentsChanged, this, &TextLineSpacing::apply);
    apply();
    emit documentChanged();
}

void TextLineSpacing::setSpacing(qreal spacing)
{
    if (qFuzzyCompare(spacing, m_spacing))
        return;
    m_spacing = spacing;
    apply();
    emit spacingChanged();
}

void TextLineSpacing::apply()
{
    // Setting a block's format changes the contents again.
    if (!m_text || m_applying)
        return;
    m_applying = true;
    for (QTextBlock block = m_text->begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        // Blocks that already have the distance are skipped, which spares rewriting them on each
        // edit.
        if (format.lineHeightType() == QTextBlockFormat::LineDistanceHeight
            && qFuzzyCompare(format.lineHeight(), m_spacing))
            continue;
        format.setLineHeight(m_spacing, QTextBlockFormat::LineDistanceHeight);
        QTextCursor cursor(block);
        cursor.setBlockFormat(format);
    }
    m_applying = false;
}

} // namespace vantle
