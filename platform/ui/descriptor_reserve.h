// A window needs descriptors of its own to be shown (its shared-memory image, for one). A few are
// held in reserve for message boxes, so that a box saying that descriptors ran out can still
// appear instead of leaving its dialog blocked behind a box that is never drawn (internal).
#pragma once

namespace qv::ui::descriptor_reserve {

// Takes the reserve back where it is not held; quietly holds less when descriptors are short.
void Refill();
// Hands the reserve back to the system, for the box about to be shown.
void Spend();

}  // namespace qv::ui::descriptor_reserve
