// Stacking of the layers that float above the frame, lowest first. Dialogs and pop-ups are
// mounted at the top of the document, so no panel's overflow or stacking context cuts them.
export const LAYER = {
  banner: 80,
  dialog: 90,
  popover: 95,
  toast: 100,
} as const;

export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export interface Size {
  width: number;
  height: number;
}

/** Room kept between a pop-up and the window's edges. */
export const EDGE_MARGIN = 8;
/** The panel opens this far right of its anchor's left edge (beside the icon). */
export const PANEL_OFFSET = 24;
const FLIP_GAP = 4;

/**
 * Where a pop-up goes: right of its anchor and downwards; to the anchor's left when there is no
 * room on the right; moved up when it would pass the bottom; never outside the window.
 */
export function placePopup(anchor: Box, panel: Size, view: Size, margin = EDGE_MARGIN): { left: number; top: number } {
  const maxLeft = view.width - margin - panel.width;
  let left = anchor.left + PANEL_OFFSET;
  if (left > maxLeft) {
    const flipped = anchor.left - FLIP_GAP - panel.width;
    left = flipped >= margin ? flipped : maxLeft;
  }
  left = Math.max(margin, left);
  const top = Math.max(margin, Math.min(anchor.top, view.height - margin - panel.height));
  return { left, top };
}
