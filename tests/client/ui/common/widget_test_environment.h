// The QApplication of the widget tests: offscreen, with two screens side by
// side so that per-screen behaviour is visible.
#pragma once

#include <QRect>

namespace kantira::ui::test {

inline const QRect kPrimaryScreen{0, 0, 1280, 1024};
inline const QRect kSecondScreen{1280, 0, 1920, 1080};

} // namespace kantira::ui::test
