/*
 * Stacks a title label, one replaceable main widget and an indented block of detail widgets. A
 * click on the label goes through setOpen, which keeps the arrow and the block's visibility in
 * step. The label enters the layout only when a main widget is set and has not taken it.
 */
#include "vyrwidgets/panels/kparametergroup.h"

#include <QtWidgets/QVBoxLayout>

#include "vyrwidgets/panels/kfliplabel.h"

KParameterGroup::KParameterGroup(const QString &title, QWidget *parent) : QWidget(parent), m_titleText(title)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(2);
    // The main widget may take the label into its own row; only one it
    // leaves comes into the group's layout.
    m_title = new KFlipLabel(title, false, this);
    m_title->setArrowVisible(false);
    m_details = new QWidget(this);
    m_detailLayout = new QVBoxLayout(m_details);
    m_detailLayout->setContentsMargins(12, 0, 0, 0);
    m_detailLayout->setSpacing(2);
    m_layout->addWidget(m_details);
    m_details->hide();
    connect(m_title, &KFlipLabel::clicked, this, [this] { setOpen(!isOpen()); });
}

void KParameterGroup::setGroupWidget(QWidget *widget)
{
    if (widget == m_groupWidget)
        return;
    // A label living inside the old widget dies with it, which turns m_title null; that is why the
    // other methods test it.
    delete m_groupWidget.data();
    m_groupWidget = widget;
    if (!widget)
        return;
    m_layout->insertWidget(m_layout->indexOf(m_details), widget);
    // The indexOf test keeps a second main widget from inserting the label again.
    if (m_title && m_title->parentWidget() == this && m_layout->indexOf(m_title) < 0)
        m_layout->insertWidget(0, m_title);
}

void KParameterGroup::addDetailWidget(QWidget *widget)
{
    if (!widget)
        return;
    m_detailLayout->addWidget(widget);
    if (m_title)
        m_title->setArrowVisible(true);
}

int KParameterGroup::detailCount() const { return m_detailLayout->count(); }

// Without a label, isVisibleTo gives the block's state even while the group itself is not shown.
bool KParameterGroup::isOpen() const { return m_title ? m_title->isOpen() : m_details->isVisibleTo(this); }

void KParameterGroup::setOpen(bool open)
{
    if (m_title)
        m_title->setOpen(open);
    m_details->setVisible(open);
}
