#pragma once
// Mapped into Low by its path; its source goes with it.
