#pragma once

int dispatch(int a);
