/*
 * Builds every picture at one scale into a map keyed by resource name. The scale is set first
 * because every image factory reads it. The housing is painted once and reused: each blind theme
 * is drawn onto it, and the skin is the housing with the blue blind composed at the panel
 * position, so "panel/BLIND" must be in the map before the skin is built. The region and the
 * application icon are produced only at scale 1.
 */
#include "tools/art/artset.h"

#include "tools/art/artpaint.h"
#include "tools/art/buttonart.h"
#include "tools/art/housingart.h"
#include "tools/art/iconart.h"
#include "tools/art/legendart.h"
#include "tools/art/panelart.h"
#include "tools/art/regiondata.h"

#include <QPainter>

namespace art {

// `arg` prints the number without trailing zeros: 1.5 gives "@1.5x", 2 gives "@2x".
QString scaleSuffix(qreal scale) { return scale == 1 ? QString() : QStringLiteral("@%1x").arg(scale); }

ArtSet renderArt(qreal scale) {
  // Must precede every drawing call below.
  setArtScale(scale);
  ArtSet art;
  auto& pictures = art.pictures;
  // Painted once here and passed to all five blind themes, then copied for the skin.
  const QImage housing = housingImage();

  const struct {
    const char* name;
    Theme theme;
  } themes[] = {{"BLIND", Theme::Blue},
                {"BLIND_BLACK", Theme::Black},
                {"BLIND_GREEN", Theme::Green},
                {"BLIND_OLIVE", Theme::Olive},
                {"BLIND_WOOD", Theme::Wood}};
  for (const auto& t : themes) pictures["panel/" + QString::fromLatin1(t.name)] = {blindImage(housing, t.theme)};

  pictures["panel/NOVARS"] = {legendImage()};
  pictures["panel/PRESENCE"] = {presenceImage()};
  pictures["panel/BIOOFFSET"] = {bioOffsetImage()};
  pictures["panel/FANHEAT"] = {fanHeatImage()};
  pictures["panel/FANCOOL"] = {fanCoolImage()};
  pictures["panel/FANOFF"] = {fanOffImage()};
  pictures["panel/FANMAX"] = {fanMaxImage()};
  pictures["panel/VALVEOPEN"] = {valveOpenImage()};
  pictures["panel/VALVECLOSE"] = {valveCloseImage()};
  pictures["panel/LIGHT"] = {lightImage()};
  pictures["panel/LIGHTOFF"] = {lightOffImage()};
  pictures["panel/FILL"] = {fillImage()};
  pictures["panel/MARK"] = {markImage()};
  pictures["panel/OFF"] = {offImage()};

  // Before the first refresh the skin shows the empty blue LCD.
  QImage skin = housing;
  {
    QPainter p(&skin);
    // `operator[]` finds the blind entered above; painting in logical coordinates places it
    // correctly at any scale.
    p.drawImage(kPanelOrigin, pictures["panel/BLIND"].image);
  }
  // The skin is opaque and is stored as RGB.
  pictures["skin/SKIN"] = {skin, false};
  // At other scales the region stays empty.
  if (scale == 1) art.region = regionBands(housingCoverage());

  const struct {
    const char* name;
    ButtonSet set;
  } sets[] = {{"UP", ButtonSet::Up}, {"DOWN", ButtonSet::Down}, {"OVAL", ButtonSet::Oval}, {"ROUND", ButtonSet::Round}};
  const struct {
    const char* name;
    ButtonState state;
  } states[] = {{"NORMAL", ButtonState::Normal},
                {"HOVER", ButtonState::Hover},
                {"PRESSED", ButtonState::Pressed},
                {"DISABLED", ButtonState::Disabled}};
  // Four sets times four states give sixteen names such as "buttons/DOWN_HOVER".
  for (const auto& s : sets)
    for (const auto& st : states)
      pictures["buttons/" + QString::fromLatin1(s.name) + "_" + QString::fromLatin1(st.name)] = {
          buttonImage(s.set, st.state)};
  // Only the oval and round sets get masks, each stored without alpha.
  pictures["buttons/OVAL_MASK"] = {buttonMask(ButtonSet::Oval), false};
  pictures["buttons/ROUND_MASK"] = {buttonMask(ButtonSet::Round), false};

  if (scale == 1) pictures["icons/QUILLBOX"] = {appIcon()};
  return art;
}

}  // namespace art
