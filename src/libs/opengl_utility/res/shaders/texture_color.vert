#version 120
uniform mat4 projMatrix;
uniform mat4 viewMatrix;
attribute vec4 position;
attribute vec2 uvs;
varying vec2 uv;
void main()
{
    uv = uvs;
    gl_Position = projMatrix * viewMatrix * vec4(position.xyz, 1.0);
}
