#pragma once

// The model runtime's public interface: load a `.nam` capture and run it.
#include "nam/A2Shape.h"
#include "nam/DSP.h"
#include "nam/FastTanh.h"
#include "nam/LoadError.h"
#include "nam/ModelLoader.h"
#include "nam/SlimmableModel.h"
