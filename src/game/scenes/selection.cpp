// The hero and arena selection screens: parked one screen above, slid down by the title
// menu, browsing with wrap-around, buying with hits, and Ok to take the candidate.
#include "game/scenes/Level1.h"

#include "engine/EventLog.h"
#include "game/Profile.h"
#include "game/helpers/heroSettings.h"
#include "game/helpers/playerSelect.h"
#include "game/helpers/sfx.h"

namespace level1 {

using namespace eng;

namespace {

const Color kWhite{1, 1, 1, 1};
const Color kOrange = Color::rgb255(242, 120, 75);

// Skin 1 stands for a hero both in the browsing preview and, after confirmHero, in the play views,
// so the two agree.
std::string firstSkin(int hero) { return std::string(heroSettings::skin(hero, 1)); }

}  // namespace

// Fills arenaSelectLayer, which must already exist, from the back forward: backdrop, frame,
// picture, then the controls. Only then are the Ok, Buy and price texts set and the finished layer
// moved out of view.
void Level1::buildArenaSelect() {
  arenaSelectBg = Image::create("images/background.png", W, H);
  arenaSelectBg->x = W / 2;
  arenaSelectBg->y = H / 2;
  arenaSelectBg->name = "arenaSelectBg";
  arenaSelectBg->onTouch(swallowTouch);
  arenaSelectLayer->insert(arenaSelectBg);

  const double px = W / 2, py = H / 2 - 40;
  arenaBg = newRect(380, 570);
  arenaBg->x = px;
  arenaBg->y = py;
  // The white rectangle at 0.53 measures 201.4 by 302.1 and the picture over it at 0.5 measures
  // 190 by 285, which leaves a white border of 5.7 at the sides and 8.55 above and below.
  arenaBg->xScale = arenaBg->yScale = 0.53;
  arenaBg->fill = kWhite;
  arenaBg->name = "arenaBg";
  arenaSelectLayer->insert(arenaBg);

  arenaPreview = Image::create(arenaImage(selectedArena.value_or(1)), 380, 570);
  arenaPreview->x = px;
  arenaPreview->y = py;
  arenaPreview->xScale = arenaPreview->yScale = 0.5;
  arenaPreview->name = "arenaPreview";
  arenaSelectLayer->insert(arenaPreview);

  auto hitsLabel = makeText("arenaHitsLabel", "Hits", W - 40, 30, 25, kWhite);
  arenaHitsText = makeText("arenaHitsText", std::to_string(hits), W - 80, 30, 25, kWhite);
  // Anchoring the right edge at W - 80 makes longer numbers grow leftwards, away from the label.
  arenaHitsText->anchorX = 1;
  ui.nextBtn2 = makeButton("nextBtn2", "nextBtn2", px + 100, H - 60);
  ui.backBtn2 = makeButton("backBtn2", "backBtn2", px - 100, H - 60);
  ui.next2Image = makeFace("next2Image", "triangle@4x", ui.nextBtn2->x + 5, H - 60);
  ui.back2Image = makeFace("back2Image", "triangle@4x", ui.backBtn2->x - 5, H - 60);
  // Both arrows share one picture; the negative scale mirrors this one.
  ui.back2Image->xScale = -1;
  ui.readyBtn2 = makeButton("readyBtn2", "readyBtn2", W / 2, H - 60);
  arenaOkText = makeText("arenaOkText", "Ok", W / 2 + 2, H - 60, 20, kOrange);
  arenaBuyText = makeText("arenaBuyText", "Buy", W / 2 + 3, H - 60, 20, kOrange);
  arenaPriceText = makeText("arenaPriceText", std::to_string(kArenaPrice) + " Hits", px, py + 175, 25, kWhite);
  // Insertion order is drawing order, so each button comes before the face or text that lies on
  // it.
  for (const Ref<DisplayObject>& o : std::initializer_list<Ref<DisplayObject>>{
           hitsLabel, arenaHitsText, ui.nextBtn2, ui.backBtn2, ui.next2Image, ui.back2Image, ui.readyBtn2, arenaOkText,
           arenaBuyText, arenaPriceText})
    arenaSelectLayer->insert(o);
  for (auto& b : {ui.nextBtn2, ui.backBtn2, ui.readyBtn2})
    b->onTouch([this](TouchEvent& e) { return onSelectButtonTouch(e); });

  // The two screens can be built in either order: showOwnership skips the one whose texts do not
  // exist yet.
  showOwnership();
  arenaSelectLayer->y = -H;
}

void Level1::buildHeroSelect() {
  heroSelectBg = Image::create("images/background.png", W, H);
  heroSelectBg->x = W / 2;
  heroSelectBg->y = H / 2;
  heroSelectBg->name = "heroSelectBg";
  heroSelectBg->onTouch(swallowTouch);
  heroSelectLayer->insert(heroSelectBg);

  // The preview figure stands at the centre of the screen.
  if (playerSelect::playerSelectGroup) heroSelectLayer->insert(playerSelect::playerSelectGroup);
  const double fx = W / 2, fy = H / 2;

  auto hitsLabel = makeText("heroHitsLabel", "Hits", W - 40, 30, 25, kWhite);
  heroHitsText = makeText("heroHitsText", std::to_string(hits), W - 80, 30, 25, kWhite);
  heroHitsText->anchorX = 1;
  ui.nextBtn1 = makeButton("nextBtn1", "nextBtn1", fx + 100, fy);
  ui.backBtn1 = makeButton("backBtn1", "backBtn1", fx - 100, fy);
  ui.next1Image = makeFace("next1Image", "triangle@4x", ui.nextBtn1->x + 5, fy);
  ui.back1Image = makeFace("back1Image", "triangle@4x", ui.backBtn1->x - 5, fy);
  ui.back1Image->xScale = -1;
  auto playerLabel = makeText("playerLabel", "Player", fx, fy - 120, 30, kWhite);
  ui.readyBtn = makeButton("readyBtn", "readyBtn", W / 2, H - 100);
  heroOkText = makeText("heroOkText", "Ok", W / 2 + 2, H - 100, 20, kOrange);
  heroBuyText = makeText("heroBuyText", "Buy", W / 2 + 3, H - 100, 20, kOrange);
  heroPriceText = makeText("heroPriceText", std::to_string(kHeroPrice) + " Hits", fx, fy + 70, 25, kWhite);
  for (const Ref<DisplayObject>& o : std::initializer_list<Ref<DisplayObject>>{
           hitsLabel, heroHitsText, ui.nextBtn1, ui.backBtn1, ui.next1Image, ui.back1Image, playerLabel, ui.readyBtn,
           heroOkText, heroBuyText, heroPriceText})
    heroSelectLayer->insert(o);
  for (auto& b : {ui.nextBtn1, ui.backBtn1, ui.readyBtn})
    b->onTouch([this](TouchEvent& e) { return onSelectButtonTouch(e); });

  // The highlight of both screens; create puts it above both selection layers.
  ui.buttonoverlay2 = makeButton("buttonoverlay2", "", W / 2, H / 2 + 20);
  ui.buttonoverlay2->fill = Color{0, 0, 0, 1};
  ui.buttonoverlay2->alpha = 0;

  showOwnership();
  heroSelectLayer->y = -H;
}

// Derives the texts of both screens from the profile. Ok and Buy lie on the same button, so
// exactly one of them has alpha 1, and the price goes with Buy. It must run again whenever the
// candidate or the owned set changes.
void Level1::showOwnership() {
  auto show = [](bool owned, const Ref<Text>& ok, const Ref<Text>& buy, const Ref<Text>& price) {
    if (!ok) return;
    ok->alpha = owned ? 1 : 0;
    buy->alpha = owned ? 0 : 1;
    price->alpha = owned ? 0 : 1;
  };
  show(profile::ownedHeroes().owns(selectedHero), heroOkText, heroBuyText, heroPriceText);
  show(profile::ownedArenas().owns(selectedArena.value_or(1)), arenaOkText, arenaBuyText, arenaPriceText);
}

// Serves the buttons of both screens, told apart by myName. The candidates are selectedHero and
// selectedArena themselves, so browsing changes them at once, and confirming saves and applies
// them. Buying leaves the screen open: a second press on the same button, now reading Ok,
// confirms.
bool Level1::onSelectButtonTouch(TouchEvent& e) {
  return press(e, ui.buttonoverlay2, [this](DisplayObject& button) {
    const std::string& name = button.myName;
    const int heroes = heroSettings::heroCount();
    // While no arena has been chosen the optional is empty and counts as arena 1, as in the other
    // methods here; a first press on next then gives 2.
    int arena = selectedArena.value_or(1);
    bool ran = true;
    if (name == "nextBtn1" || name == "backBtn1") {
      // Heroes are numbered from 1, with no 0: next from the last gives 1, and back from 1 gives
      // the last.
      selectedHero = name == "nextBtn1" ? (selectedHero >= heroes ? 1 : selectedHero + 1)
                                        : (selectedHero <= 1 ? heroes : selectedHero - 1);
      if (playerSelect::player) playerSelect::player->changeSkin(firstSkin(selectedHero));
    } else if (name == "readyBtn") {
      // Ownership is tested first, so an owned hero is confirmed and not charged for again.
      // Otherwise a balance equal to the price is enough, and a smaller one only leaves ran false.
      if (profile::ownedHeroes().owns(selectedHero)) confirmHero();
      else if (hits >= kHeroPrice) buyHero();
      else ran = false;
    } else if (name == "nextBtn2" || name == "backBtn2") {
      arena = name == "nextBtn2" ? (arena >= kArenaCount ? 1 : arena + 1) : (arena <= 1 ? kArenaCount : arena - 1);
      selectedArena = arena;
      showArenaPreview(arena);
    } else if (name == "readyBtn2") {
      if (profile::ownedArenas().owns(arena)) confirmArena();
      else if (hits >= kArenaPrice) buyArena();
      else ran = false;
    } else {
      ran = false;
    }
    showOwnership();
    sfx::play(sfx::kSelect);
    return ran;  // the press pattern then clears the highlight
  });
}

// Slides the layer back to the offset buildHeroSelect gave it. The null test lets this run when
// some of the three views have not been made.
void Level1::confirmHero() {
  tweens.to(heroSelectLayer, {.y = -H}, {.time = 200});
  const std::string skin = firstSkin(selectedHero);
  for (auto& view : {heroFront, heroBack, heroSide})
    if (view) view->changeSkin(skin);
  profile::saveSelectedHero(selectedHero);
}

// Tests nothing itself: the caller must have checked that the hero is not owned and that hits
// covers the price. The cost comes off before profile::buyHero, which therefore receives the
// remaining balance; at a price of 500, 700 hits are passed on as 200.
void Level1::buyHero() {
  heroBuyText->alpha = 0;
  heroOkText->alpha = 1;
  heroPriceText->alpha = 0;
  hits -= kHeroPrice;
  profile::buyHero(selectedHero, hits);
  heroHitsText->setText(std::to_string(hits));
  events().emit("buy", {{"what", "hero"}, {"index", selectedHero}, {"hits", hits}});
}

void Level1::confirmArena() {
  tweens.to(arenaSelectLayer, {.y = -H}, {.time = 200});
  const int arena = selectedArena.value_or(1);
  profile::saveSelectedArena(arena);
  setArenaBackground(arena);
}

// Has the same preconditions and order of steps as buyHero.
void Level1::buyArena() {
  const int arena = selectedArena.value_or(1);
  arenaBuyText->alpha = 0;
  arenaOkText->alpha = 1;
  arenaPriceText->alpha = 0;
  hits -= kArenaPrice;
  profile::buyArena(arena, hits);
  arenaHitsText->setText(std::to_string(hits));
  events().emit("buy", {{"what", "arena"}, {"index", arena}, {"hits", hits}});
}

void Level1::showArenaPreview(int arena) {
  // The old picture leaves the layer first; otherwise each browse would add another on top of it.
  if (arenaPreview) arenaPreview->removeSelf();
  arenaPreview = Image::create(arenaImage(arena), 380, 570);
  arenaPreview->x = W / 2;
  // Position and scale must match those in buildArenaSelect, or the picture would shift inside its
  // white frame at the first browse.
  arenaPreview->y = H / 2 - 40;
  arenaPreview->xScale = arenaPreview->yScale = 0.5;
  arenaPreview->name = "arenaPreview";
  arenaSelectLayer->insert(arenaPreview);
}

// Swaps the picture behind the fight, using the same image as the preview but unscaled and centred
// on the screen.
void Level1::setArenaBackground(int arena) {
  if (ring) ring->removeSelf();
  ring = Image::create(arenaImage(arena), 380, 570);
  ring->x = W / 2;
  ring->y = H / 2;
  ring->name = "ring";
  arenaLayer->insert(ring);
}

}  // namespace level1
