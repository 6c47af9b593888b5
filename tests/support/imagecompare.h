#pragma once

// Picture comparisons shared by the widget tests.

#include <QtGui/QImage>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace testsupport {

// Mean absolute difference of two images of one size, per channel (0..255);
// -1 when they cannot be compared.
inline double meanDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.isNull())
        return -1.0;
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int j = 0; j < x.height(); ++j)
        for (int i = 0; i < x.width(); ++i) {
            const QRgb p = x.pixel(i, j), q = y.pixel(i, j);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * x.width() * x.height());
}

// Standard deviation of the grey values: near 0 for a uniform picture, 0
// for none.
inline double greySpread(const QImage &image)
{
    if (image.isNull())
        return 0.0;
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    double sum = 0.0, squares = 0.0;
    const double n = double(grey.width()) * grey.height();
    for (int y = 0; y < grey.height(); ++y) {
        const uchar *line = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x) {
            sum += line[x];
            squares += double(line[x]) * line[x];
        }
    }
    const double mean = sum / n;
    return std::sqrt(std::max(0.0, squares / n - mean * mean));
}

} // namespace testsupport
