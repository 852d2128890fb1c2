// The sizes the windows draw with: the DPI metrics, fixed for the life of
// the process by the primary screen's DPI (icon, item, tab and balloon
// sizes), and the view metrics, which follow [Display] ToolbarScale (the
// toolbar buttons and icons of the current set, and the margins derived
// from them). Integer divisions truncate toward zero.
//
// Plain data; the application object holds one and recomputes it on the
// GUI thread.
#pragma once

#include "platform/types.h"

struct CMetricSize {
  int cx = 0;
  int cy = 0;
  bool operator==(const CMetricSize&) const = default;
};

struct CWindowMetrics {
  int m_nDpi = 96;
  double m_dDpiScale = 1.0;
  // Entry 0 the normal set, entry 1 the large set.
  CMetricSize m_sizeIcon[2];
  CMetricSize m_sizeItem[2];
  CMetricSize m_sizeWideIcon;
  CMetricSize m_sizeStatusTab;
  CMetricSize m_sizeSmallSquare;
  CMetricSize m_sizeWideListIcon;
  CMetricSize m_sizeBalloonIcon;

  // View metrics (UpdateViewMetrics).
  int m_nToolbarScale = 100;
  int m_nViewSet = 0;
  CMetricSize m_sizeToolbarButton;
  CMetricSize m_sizeToolbarIcon;
  CMetricSize m_sizeToolbarHalfIcon;
  CMetricSize m_sizeToolbarThirdIcon;
  CMetricSize m_sizeNormalHalfIcon;
  CMetricSize m_sizeNormalThirdIcon;
  int m_nScaleExtra = 0;

  // Sets the DPI (0 or less counts as 96) and the DPI metrics.
  void SetDpiMetrics(int dpi);
  // Recomputes the view metrics for toolbarScale (percent); TRUE when the
  // icon set changed.
  BOOL UpdateViewMetrics(int toolbarScale);
  // The spacing of tabs and toolbars: min(cap, margin) for the scale
  // clamped to [minScale, maxScale] (a bound of 0 or less is none).
  int GetScaledMargin(int minScale, int maxScale) const;
  // The current set's item size grown by the scale.
  CMetricSize GetScaledItemSize(int minScale, int maxScale) const;

 private:
  int ClampScale(int minScale, int maxScale) const;
};
