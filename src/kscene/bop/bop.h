// The bop binary object format: tags, the variant tree, reader and writers.
#pragma once

#include "kscene/bop/boptags.h"
#include "kscene/bop/bopreader.h"
#include "kscene/bop/boptreebuild.h"
#include "kscene/bop/bopvariant.h"
#include "kscene/bop/bopwriter.h"
