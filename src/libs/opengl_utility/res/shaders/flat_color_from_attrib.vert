#version 120
uniform mat4 projMatrix;
uniform mat4 viewMatrix;
attribute vec4 position;
attribute vec4 color;
varying vec4 colorIn;
void main()
{
    colorIn = color;
    gl_Position = projMatrix * viewMatrix * vec4(position.xyz, 1.0);
}
