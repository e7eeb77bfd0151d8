#pragma once

namespace tessmirel::platform {

// The dialog font's base units: its average character width and its height, in pixels.
struct DialogBaseUnits {
    int averageCharWidth = 0;
    int fontHeight = 0;
};

// Dialog units to pixels the way dialog templates are laid out: a horizontal unit is a quarter
// of the average character width, a vertical unit an eighth of the font height, rounded to the
// nearest pixel.
int HorizontalPixels(int dialogUnits, const DialogBaseUnits& units);
int VerticalPixels(int dialogUnits, const DialogBaseUnits& units);

// The average character width from the width of the 52 letters A-Z and a-z, rounded.
int AverageCharWidth(int widthOfAlphabet);

}  // namespace tessmirel::platform
