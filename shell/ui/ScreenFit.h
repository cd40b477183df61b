#pragma once
// The UI root's manual height for a screen: the 640 x 960 design fills the height, and on a
// screen narrower than 2:3 the height grows so that the 640-unit width still fits.

namespace ScreenFit {

inline int ManualHeightFor(int screenWidth, int screenHeight, int manualWidth = 640,
                           int manualHeight = 960) {
    if (screenWidth <= 0 || screenHeight <= 0) return manualHeight;
    double s = static_cast<double>(screenHeight) / screenWidth;
    double d = static_cast<double>(manualHeight) / manualWidth;
    if (s > d)
        return static_cast<int>(screenHeight * (static_cast<double>(manualWidth) / screenWidth));
    return manualHeight;
}

}  // namespace ScreenFit
