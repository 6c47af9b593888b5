// Width by which a view's scroll bar overlaps its rows.
#pragma once

class QWidget;

struct ScrollbarHelper {
    // 0 here: the scroll bars of this platform sit beside the viewport.
    static int overlapScrollbarBugPixels(const QWidget *view);
};
