/*
 * Builds without a native pointer backend read the pointer through Qt.
 */
#include "native/windows/qt_pointer.h"

namespace kv {

std::unique_ptr<PointerSource> makeSystemPointer() { return std::make_unique<QtPointer>(); }

}  // namespace kv
