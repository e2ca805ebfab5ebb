#pragma once

#include <QString>

namespace testing_support {

// The published identifiers of the Windows known folders the application asks for,
// written out here independently of the code under test.
inline const QString programDataFolderId = QStringLiteral("{62AB5D82-FDC1-4DC3-A9DD-070D1D495D97}");
inline const QString startupFolderId = QStringLiteral("{B97D20BB-F46A-4C97-BA10-5E3608430854}");

}  // namespace testing_support
