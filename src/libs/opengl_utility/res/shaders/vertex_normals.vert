#version 120
attribute vec3 position;
attribute vec3 normal;
varying vec3 norm;
void main()
{
    norm = normal;
    gl_Position = vec4(position, 1.0);
}
