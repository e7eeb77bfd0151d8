#include "platform/linux/qt/DialogUnits.h"

namespace tessmirel::platform {

namespace {

// a * b / c rounded to the nearest integer, halves away from zero.
int MultiplyDivide(int a, int b, int c) {
    long long product = static_cast<long long>(a) * b;
    long long half = c / 2;
    long long rounded = product >= 0 ? (product + half) / c : (product - half) / c;
    return static_cast<int>(rounded);
}

}  // namespace

int HorizontalPixels(int dialogUnits, const DialogBaseUnits& units) {
    return MultiplyDivide(dialogUnits, units.averageCharWidth, 4);
}

int VerticalPixels(int dialogUnits, const DialogBaseUnits& units) {
    return MultiplyDivide(dialogUnits, units.fontHeight, 8);
}

int AverageCharWidth(int widthOfAlphabet) { return (widthOfAlphabet / 26 + 1) / 2; }

}  // namespace tessmirel::platform
