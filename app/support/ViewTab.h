#pragma once

#include <QFlags>
#include <QMetaType>

/// The three ways of looking at the document.
enum class ViewTab { Source = 1, Workspace = 2, Cutout = 4 };

/// The tabs in which a tool works or a panel shows.
using ViewTabs = QFlags<ViewTab>;
Q_DECLARE_OPERATORS_FOR_FLAGS(ViewTabs)
Q_DECLARE_METATYPE(ViewTab)

inline constexpr ViewTabs AllViewTabs = ViewTab::Source | ViewTab::Workspace | ViewTab::Cutout;
