// Render engine facade.
#pragma once
