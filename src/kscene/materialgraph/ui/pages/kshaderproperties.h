// The property page of one material-graph node: one editor per shown
// parameter, and the bridge between them and the graph. An editor's change
// becomes an undoable change command of the node followed by the graph's
// commit (push); a change of the node, its owner or a node feeding it
// refreshes every editor (pull). The generic page lays itself out from the
// parameter list and its hints; typed pages derive from it, replace
// buildPage and reuse the creation operations. GUI thread only.
#pragma once

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtWidgets/QWidget>

#include "kscene/materialgraph/core/graph/kpropertiescontext.h"
#include "kscene/materialgraph/core/ids/graphid.h"
#include "kscene/materialgraph/core/parameters/shaderparameter.h"

class KAccordionWidget;
class KParameterGroup;
class KToolButton;
class QBoxLayout;
class QCheckBox;
class QLabel;
class QLayout;
class QLineEdit;
class QVBoxLayout;

namespace vyrMaterialGraph {

class KBoolParameterEdit;
class KComboEdit;
class KLightIntensityEdit;
class KMapping;
class KMapping2D;
class KMapping2DEdit;
class KMappingToolWidget;
class KParameterEdit;
class KRadioEdit;
class KRoughnessEdit;
class KShaderNode;
class KTransformEdit;

using ChoiceList = QList<QPair<QString, int>>;

class KShaderProperties : public QWidget {
    Q_OBJECT
public:
    enum class PageMode { Standalone = 0, BumpInput = 1, MaterialInput = 2, OpacityInput = 3, RgbaInput = 4 };

    KShaderProperties(KShaderNode *node, QWidget *parent = nullptr);
    ~KShaderProperties() override;

    // The generic page of the node, without parent and context.
    static KShaderProperties *create(KShaderNode *node);
    // The context of a label's material page: the node's "labels" input.
    static KPropertiesContext labelsParameter(KShaderNode *node);

    // Once per page: takes the context and builds the page.
    void setContext(const KPropertiesContext &context);

    // ---- in slot order
    virtual void setEnabled(bool enabled);
    // The generic layout; typed pages replace it.
    virtual void buildPage();
    // Run by pull before the editors refresh.
    virtual void updatePage() {}

    KShaderNode *node() const { return m_node; }
    KShaderNode *ownerNode() const { return m_ownerNode; }
    ShaderParameterPtr ownerParameter() const { return m_ownerParameter; }
    bool isLabelContext() const { return m_inLabel; }
    bool isInline() const { return m_inline; }
    bool isCompact() const { return m_compact; }
    bool isPushing() const { return m_pushing; }
    PageMode pageMode() const;
    ShaderParameterPtr parameter(const QString &name) const;
    QVBoxLayout *pageLayout() const { return m_layout; }

    bool showsColorControls() const { return pageMode() != PageMode::BumpInput; }
    bool showsBumpControls() const;
    bool showsAlphaControls() const;
    bool showsOpacityControls() const;
    bool offersApplyBumpToLabels() const;

    // ---- building (a null widget is ignored)
    void addWidget(QWidget *widget, int stretch = 0, Qt::Alignment alignment = Qt::Alignment());
    void addLayout(QLayout *layout, int stretch = 0);
    void addLabeledWidget(const QString &text, QWidget *widget);
    void addMappingTool(KMapping *mapping);
    KMappingToolWidget *mappingToolWidget(KMapping *mapping);
    void updateMappingTool(bool moveMode, bool enabled);
    // The editor's valueChanged pushes, its showNode is forwarded, the
    // page's pull refreshes it.
    void connectEdit(KParameterEdit *edit);
    // A plain widget bound to a parameter (pushEdit, pushCheck).
    void bindLineEdit(QLineEdit *edit, const ShaderParameterPtr &parameter);
    void bindCheckBox(QCheckBox *box, const ShaderParameterPtr &parameter);

    // ---- generic layout
    void layoutParameters(const QList<ShaderParameterPtr> &parameters);

    // ---- editor creation: not added to the page, wired with connectEdit
    // unless said otherwise; null for an empty or invalid parameter.
    QWidget *makeParameter(const QString &name, QLabel *label = nullptr);
    QWidget *makeParameterWidget(const ShaderParameterPtr &parameter, QLabel *label = nullptr);
    KParameterEdit *makeBoolParameter(const ShaderParameterPtr &parameter);
    KParameterEdit *makeColorParameter(const ShaderParameterPtr &parameter, QLabel *label = nullptr);
    KParameterEdit *makeFloatParameter(const ShaderParameterPtr &parameter, QLabel *label = nullptr);
    KParameterEdit *makeIntegerParameter(const ShaderParameterPtr &parameter, QLabel *label = nullptr);
    KParameterEdit *makeStringParameter(const ShaderParameterPtr &parameter, QLabel *label = nullptr);
    KComboEdit *makeComboBox(const ShaderParameterPtr &parameter);
    KComboEdit *makeComboBox(const ShaderParameterPtr &parameter, const ChoiceList &choices,
                             QWidget *extra = nullptr);
    KRadioEdit *makeRadio(const ShaderParameterPtr &parameter);
    KRoughnessEdit *makeRoughness(const ShaderParameterPtr &roughness, const ShaderParameterPtr &samples);
    KRoughnessEdit *makeRoughness(const ShaderParameterPtr &roughness, bool grouped);
    KParameterEdit *makeMaterialParameter(const ShaderParameterPtr &parameter, QLabel *label = nullptr);
    KParameterEdit *makeTextureParameter(const ShaderParameterPtr &parameter, QLabel *label = nullptr);
    KTransformEdit *makeTransformEdit();
    KLightIntensityEdit *makeLightIntensity(const ShaderParameterPtr &intensity, const ShaderParameterPtr &unit);
    KMapping2DEdit *makeMapping2DEdit(KMapping2D *mapping);
    KRadioEdit *makeTextureSpace();
    KComboEdit *makeOpacityMapMode();
    KBoolParameterEdit *makeApplyBumpToLabels();
    KParameterEdit *makeSync();
    KToolButton *makeExecuteGeometryButton();
    KParameterGroup *makeParameterGroup(const QStringList &names, const QString &title = QString());
    // Null key: the title is the key.
    KAccordionWidget *makeSection(const QString &title, const QString &key = QString());

    // ---- appending
    void addParameter(const QString &name);
    void addParameterWidget(const ShaderParameterPtr &parameter);
    void addTextureSpace();
    void addOpacityMapMode();
    void addApplyBumpToLabels();

    // ---- texts
    static QString sectionName(const ShaderParameterPtr &parameter);
    static QString parameterGroupName(const ShaderParameterPtr &parameter);
    static QString prettyName(const QString &text);
    static ChoiceList parseChoices(const QByteArray &help);
    int opacityMapMode() const;

signals:
    void pullSignal();
    void pushSignal();
    void showNode(vyrMaterialGraph::NodeId nodeId);
    // Float editors of parameters with a unit follow it; nothing in the
    // program emits it yet.
    void unitEnabledChanged();

public slots:
    void pull(vyrMaterialGraph::NodeId id);
    void pull();
    void push();
    void pushInteractive();

protected slots:
    void pushNoMerge();
    void pushCheck();
    void pushEdit();

protected:
    void pushChange(bool merge, bool commitNow);
    // A gradient's edit: a stop added or removed is a step of its own, and
    // `known` takes the new count; a move or recolour merges.
    void pushGradientEdit(int count, int &known);

private:
    bool isRelevant(NodeId id) const;

    QVBoxLayout *m_layout;
    KShaderNode *m_node;
    QMap<QLineEdit *, ShaderParameterPtr> m_lineEditBindings;
    QMap<QCheckBox *, ShaderParameterPtr> m_checkBoxBindings;
    KMappingToolWidget *m_mappingTool = nullptr;
    bool m_pushing = false;
    ShaderParameterPtr m_ownerParameter;
    KShaderNode *m_ownerNode = nullptr;
    bool m_inLabel = false;
    bool m_inline = false;
    bool m_compact = false;
    bool m_contextSet = false;
};

} // namespace vyrMaterialGraph
