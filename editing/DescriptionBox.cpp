#include "editing/DescriptionBox.h"

DescriptionBox::DescriptionBox(QWidget* parent) : QLineEdit(parent) {}
