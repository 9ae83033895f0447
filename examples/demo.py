"""A robot program on the mock platform: drive, read the sensors, stop."""

import devio

left, right = devio.Motor(0), devio.Motor(1)
left.set_speed(50)
right.set_speed(50)
print("analog 0 reads", devio.AnalogSensor(0).read())
devio.Motor.disable_all()
