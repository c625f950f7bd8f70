/*
 * config_scenario_test.cpp: configuration records through the real stub.
 */
#include "scenario.h"

#include <gtest/gtest.h>
