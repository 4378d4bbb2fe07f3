#pragma once
#include "gui/payments/payments.h"
