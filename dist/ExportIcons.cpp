// Writes the application icon, which the program draws in code, as the PNG files of an icon
// theme: OUTDIR/hicolor/SIZExSIZE/apps/tessmirel.png for the drawn 16 and 32 pixel images and
// for 48, 64 and 128 pixels scaled from them by whole pixels (16 x 3, 32 x 2, 32 x 4).
#include <QDir>
#include <QImage>
#include <QString>
#include <cstdio>

#include "app/Resources.h"
#include "platform/linux/qt/ResourceConversion.h"

namespace {

bool Write(const QImage& image, const QString& outputDirectory, int size) {
    const QString folder = QString("%1/hicolor/%2x%2/apps").arg(outputDirectory).arg(size);
    if (!QDir().mkpath(folder)) return false;
    const QImage scaled =
        image.width() == size ? image : image.scaled(size, size, Qt::IgnoreAspectRatio,
                                                     Qt::FastTransformation);
    return scaled.save(folder + "/tessmirel.png", "PNG");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
        return 2;
    }
    using namespace tessmirel;
    const platform::ResourceImages resources = ApplicationResources();
    const platform::Image* small = resources.FindIcon(kApplicationIcon, 16);
    const platform::Image* large = resources.FindIcon(kApplicationIcon, 32);
    if (small == nullptr || large == nullptr) {
        std::fprintf(stderr, "%s: the application icon has no 16 or 32 pixel image\n", argv[0]);
        return 1;
    }
    const QString output = QString::fromLocal8Bit(argv[1]);
    const QImage smallImage = platform::ToQImage(*small);
    const QImage largeImage = platform::ToQImage(*large);
    const bool written = Write(smallImage, output, 16) && Write(largeImage, output, 32) &&
                         Write(smallImage, output, 48) && Write(largeImage, output, 64) &&
                         Write(largeImage, output, 128);
    if (!written) std::fprintf(stderr, "%s: cannot write the icons under %s\n", argv[0], argv[1]);
    return written ? 0 : 1;
}
