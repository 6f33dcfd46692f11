// Kivomi 桌面宠物: one process, four windows, the pet living in the first of them.

#include "app/pet_main.h"

int main(int argc, char** argv) { return kv::petMain(argc, argv, kv::Endpoints::product()); }
