#pragma once

int about();
