#pragma once

int panel();
