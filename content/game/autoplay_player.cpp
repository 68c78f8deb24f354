/*
 * Turns the running level's state into orders for an autopilot and brief presses of input actions.
 * Each frame update() makes sure the autopilot is attached, follows a change of car, then handles
 * the first case that applies: an ended level, the fare bill, a tour or the current objective.
 * Drive and park orders go out when the target changes, with objective_, step_ and tourTarget_
 * remembering the last one. Action presses pass from update() to fixedUpdate() through
 * pendingAction_.
 */
#include "content/game/autoplay_player.h"

#include "content/city/city_layout.h"
#include "game/missions/game_tutorial.h"
#include "game/session/free_mode.h"
#include "game/session/game_manager.h"
#include "game/session/tallo_game_controller.h"
#include "platform/core/game_object.h"
#include "platform/core/world.h"
#include "platform/input/input_actions.h"
#include "platform/log/log.h"
#include "platform/loop/time.h"
#include "platform/random/random.h"
#include "platform/ui/handler_registry.h"
#include "platform/vehicle/car_controller.h"

namespace content {

namespace {

// A name that no action has gives Count, which fixedUpdate() reads as nothing to press.
engine::Action actionNamed(const std::string& name) {
  for (int a = 0; a < static_cast<int>(engine::Action::Count); ++a)
    if (engine::actionName(static_cast<engine::Action>(a)) == name) return static_cast<engine::Action>(a);
  return engine::Action::Count;
}

}  // namespace

void AutoplayPlayer::start() { attach(); }

// Tried again from update() until the controller has started and its car exists, so the order in
// which components start does not matter. Members are set only after those lookups succeed, and
// autopilot_ comes last as the mark of completion.
bool AutoplayPlayer::attach() {
  if (autopilot_) return true;
  auto* controller = world().findObjectOfType<Tallo_GameController>();
  if (!controller || !controller->started() || !controller->PlayerMain) return false;
  auto* car = controller->PlayerMain->getComponent<engine::CarController>();
  if (!car) return false;
  controller_ = controller;
  car_ = controller->PlayerMain;
  auto* pilot = gameObject().addComponent<Autopilot>();
  pilot->setCar(car);
  if (const auto city = loadDefaultCityLayout()) pilot->setRoads(RoadGraph::fromCity(*city));
  autopilot_ = pilot;
  return true;
}

void AutoplayPlayer::update() {
  if (!attach()) return;
  Tallo_GameController& c = *controller_;
  Autopilot& pilot = *autopilot_;
  // The active car can change (SwitchPlayer); follow it.
  if (c.PlayerMain && c.PlayerMain.get() != car_.get()) {
    car_ = c.PlayerMain;
    if (auto* car = car_->getComponent<engine::CarController>()) pilot.setCar(car);
  }
  if (c.levelEnded()) {
    pilot.hold();
    return;
  }
  // The fare bill: read it, then press its OK button as a player would.
  if (c.BillCaluclationPanel && c.BillCaluclationPanel->activeInHierarchy() && !billConfirmed_) {
    pilot.hold();
    // Stamped on the first frame the bill is seen; a negative value means not yet. A failed press
    // leaves billConfirmed_ false, so the next frame tries again.
    if (billShownAt_ < 0.f) billShownAt_ = static_cast<float>(engine::Time::time());
    if (engine::Time::time() - billShownAt_ >= billDelay) {
      billConfirmed_ = engine::ui::HandlerRegistry::invoke(world(), "Tallo_GameController.OKBill");
      if (!billConfirmed_) engine::Debug::warning("autoplay: the bill's OK button could not be pressed");
    }
    return;
  }
  if (FreeModeFlag::isFreeMode || !level) {
    tour();
    return;
  }
  // FinishCount 1 plays objectives[0]; 0 or a count past the list gives no order.
  const int current = c.FinishCount - 1;
  if (current < 0 || current >= static_cast<int>(level->objectives.size())) return;
  followObjective(current);
}

void AutoplayPlayer::followObjective(int index) {
  Autopilot& pilot = *autopilot_;
  const ObjectiveSpec& o = level->objectives[static_cast<std::size_t>(index)];
  // Clearing step_ makes step 1 of the new objective count as a change even if the last objective
  // also ended on step 1.
  if (index != objective_) {
    objective_ = index;
    step_ = 0;
    if (o.bay) pilot.parkIn(*o.bay);
  }
  if (o.bay) return;  // parked and held until the bay reports; the next objective moves on
  // A tutorial: aim for the step it will accept next.
  if (!tutorial_ || !tutorial_->isActiveAndEnabled()) {
    tutorial_ = engine::Ref<GameTutorial>();
    for (GameTutorial* t : world().findObjectsOfType<GameTutorial>())
      if (t->isActiveAndEnabled()) tutorial_ = engine::Ref<GameTutorial>(t);
  }
  const GameTutorial* tutorial = tutorial_.get();
  if (!tutorial) return;
  // Steps count from 1: of three steps, 3 aims at tutorial[2] and 4 lies past the end.
  const int next = tutorial->x;
  if (next < 1 || next > static_cast<int>(o.tutorial.size())) {
    pilot.hold();  // every step done: the objective completes after its pause
    return;
  }
  const TutorialStepSpec& step = o.tutorial[static_cast<std::size_t>(next - 1)];
  if (next != step_) {
    step_ = next;
    if (step.at)
      pilot.driveTo({step.at->x, step.at->z});
    else
      pilot.hold();
  }
  // An action step is taken once the step's panel invites it; the press is
  // made at the next physics step, so every frame call of that frame sees it.
  if (!step.at && tutorial->nextMsg && !step.action.empty()) pendingAction_ = actionNamed(step.action);
}

void AutoplayPlayer::fixedUpdate() {
  if (!autopilot_) return;
  auto& actions = world().system<engine::InputActions>();
  // The earlier press is let go before a new one goes out, so a press lasts one physics step.
  if (heldAction_ != engine::Action::Count) {
    actions.release(heldAction_, autopilot_->source);
    heldAction_ = engine::Action::Count;
  }
  if (pendingAction_ != engine::Action::Count) {
    actions.press(pendingAction_, autopilot_->source);
    heldAction_ = pendingAction_;
    pendingAction_ = engine::Action::Count;
  }
}

void AutoplayPlayer::tour() {
  Autopilot& pilot = *autopilot_;
  const auto& nodes = pilot.roads().nodes();
  if (nodes.empty()) return;
  // A drive under way is left alone. A pilot that has failed gets another junction, so one it
  // cannot reach does not end the tour.
  if (tourTarget_ >= 0 && pilot.state() != Autopilot::State::Holding &&
      pilot.state() != Autopilot::State::Failed)
    return;
  // Next stop: a junction picked by the seeded generator, so a run repeats.
  tourTarget_ = engine::Random::range(0, static_cast<int>(nodes.size()));
  pilot.driveTo(nodes[static_cast<std::size_t>(tourTarget_)].p);
}

void attachAutoplayPlayer(engine::World& world) {
  engine::GameObject* holder = world.createObject("AutoplayPlayer");
  auto* player = holder->addComponent<AutoplayPlayer>();
  const int number = GameManager::Instance().CurrentLevel;
  if (!FreeModeFlag::isFreeMode && number > 0) {
    std::string error;
    if (const auto file = loadLevelFile(defaultLevelFilePath(), error)) {
      // Level 3 is levels[2]. A number past the list leaves level empty, and update() then tours
      // as in a free drive.
      if (number <= static_cast<int>(file->levels.size())) player->level = file->levels[number - 1];
    } else {
      engine::Debug::error("autoplay: " + error);
    }
  }
}

}  // namespace content
