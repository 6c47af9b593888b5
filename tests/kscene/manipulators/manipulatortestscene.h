// A graphics scene without a GL view, for the widget tests.
#pragma once

#include "kscene/manipulators/overlays/kgraphicsscene.h"

class PlainToolScene : public KGraphicsScene {
public:
    PlainToolScene() : KGraphicsScene(nullptr, nullptr) {}
    QPointF mapToImage(const QPointF &p) const override { return p * 2.0; }

    int setHooks = 0;
    int clearedHooks = 0;

protected:
    void userDataSet() override { ++setHooks; }
    void userDataCleared() override { ++clearedHooks; }
};
