#pragma once

// Writes a README picture of a window, only when asked for: QUARROW_SCREENSHOT_DIR names the
// folder (docs/), and the test that shows the window best saves it there.

#include <QString>
#include <QTest>
#include <QWidget>

namespace testing {

inline void saveScreenshotIfAsked(QWidget* window, const QString& fileName) {
    const QString folder = qEnvironmentVariable("QUARROW_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        QVERIFY(window->grab().save(folder + QLatin1Char('/') + fileName));
    }
}

} // namespace testing
