#pragma once

class QQmlEngine;

namespace vantle {

// Makes `import Vantle` work in `engine`: the module's import path and its registered types (the
// module lives in a static library, so nothing would link its registration otherwise).
void prepareQmlEngine(QQmlEngine &engine);

} // namespace vantle
