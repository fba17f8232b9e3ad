#pragma once

#include <QFont>
#include <QString>

namespace vantle {

// Whether the installed fonts draw `flag` (two regional indicator symbols) as one flag glyph, with
// the fallback fonts Qt would use for `font`. Without an emoji font the pair comes out as boxes or
// two boxed letters, and the caller shows the country's letters instead.
bool fontsDrawFlag(const QString &flag, const QFont &font);

} // namespace vantle
