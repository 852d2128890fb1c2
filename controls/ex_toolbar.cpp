/*
 * Picks the frame toolbar's sizes from the metrics and places a control over a separator.
 */
#include "controls/ex_toolbar.h"

CMetricSize FrameToolBarIconSize(const CWindowMetrics& m) {
  return m.m_nToolbarScale >= 130 ? m.m_sizeIcon[1] : m.m_sizeIcon[0];
}

CToolBarSizes FrameToolBarSizes(const CWindowMetrics& m) { return {m.m_sizeToolbarIcon, m.m_sizeToolbarButton}; }

CEmbedPlacement CalcEmbedPlacement(int separatorLeft, int itemHeight, int controlWidth, int controlHeight) {
  CEmbedPlacement p;
  p.separatorWidth = controlWidth + 2;
  p.host = {separatorLeft, 0, separatorLeft + controlWidth, itemHeight};
  // A control 21 high in an item 30 high gets top 9 / 2 = 4 and bottom 25.
  p.control = {0, (itemHeight - controlHeight) / 2, controlWidth, (itemHeight - controlHeight) / 2 + controlHeight};
  return p;
}
