#pragma once
// A marker on the floor node. It carries no data and does nothing; scenes keep it so that tools and
// the headless player can find the restaurant floor by component type.
#include "engine/singleton.h"

class RestaurantRoad : public engine::SingletonBehaviour<RestaurantRoad> {};
