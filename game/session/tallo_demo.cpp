/*
 * Passes each call straight on to the GameManager instance and keeps no state, so the session
 * decides what a button press does.
 */
#include "game/session/tallo_demo.h"

#include "game/session/game_manager.h"

void TalloDemo::TaskComplete() { GameManager::Instance().TaskComplete(); }
void TalloDemo::GameLoose(int index) { GameManager::Instance().GameLoose(index); }
void TalloDemo::PauseTimer() { GameManager::Instance().PauseTimer(); }
void TalloDemo::ResumeTimer() { GameManager::Instance().ResumeTimer(); }
void TalloDemo::SwitchPlayer(int index) { GameManager::Instance().SwitchPlayer(index, true); }
