// Which picture control stands for each of the signal logic's indicators:
// the dialog tables' pictures, taken in the logic's Indicator order.
#pragma once

#include "indicators.h"
#include "resource_ids.h"

namespace brindel {

static_assert(kIndicators.size() == kIndicatorCount, "one picture per indicator");

constexpr const IndicatorInfo& PictureOf(Indicator indicator) { return kIndicators[IndexOf(indicator)]; }

}  // namespace brindel
