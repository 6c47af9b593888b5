// A colour swatch. A click opens the colour dialog; a drag across the
// swatch scrubs the colour as it goes: right is lighter, up more saturated.
// Its context menu offers the colour temperature (with the Kelvin option)
// and saving to the colour library (with the library option).
// colorUpdated() follows the user's changes only; setColor() shows a
// colour without it.
#pragma once

#include <QtGui/QColor>
#include <QtWidgets/QWidget>

#include "vyrcore/kcolor.h"

class KColorWidget : public QWidget {
    Q_OBJECT
public:
    // Pixels of the scrub that span the whole lightness.
    static constexpr int kScrubSpan = 150;

    KColorWidget(const QSize &size, const KColor &color, QWidget *parent = nullptr);

    void setColor(const KColor &color);
    KColor color() const { return m_color; }
    // The colour dialog's title.
    void setCaption(const QString &caption) { m_caption = caption; }
    QString caption() const { return m_caption; }
    void setKelvinOption(bool on) { m_kelvin = on; }
    bool kelvinOption() const { return m_kelvin; }
    void setLibraryOption(bool on) { m_library = on; }
    bool libraryOption() const { return m_library; }

    QSize sizeHint() const override { return m_size; }
    QSize minimumSizeHint() const override { return m_size; }

    // The colour of a black body at the temperature, brightest channel 1;
    // invalid for a temperature that is not positive.
    static KColor fromTemperature(double kelvin);

signals:
    void colorUpdated(KColor color);
    void saveColorToLibrary(KColor color);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void userSet(const KColor &color);
    void openDialog();

    QSize m_size;
    KColor m_color;
    QString m_caption;
    bool m_kelvin = false;
    bool m_library = false;
    bool m_pressed = false;
    bool m_scrubbing = false;
    QPoint m_pressAt;
    QColor m_pressColor;
};
