// What leaves the component library: the library is built with hidden visibility, so a class
// or function the program uses must carry this mark.
#pragma once

#include <QtCore/qglobal.h>

// CMake defines QuorinComponents_EXPORTS while it compiles the shared library itself.
#if defined(QuorinComponents_EXPORTS)
#define QUORIN_COMPONENTS_EXPORT Q_DECL_EXPORT
#else
#define QUORIN_COMPONENTS_EXPORT Q_DECL_IMPORT
#endif
